; o_server's networking event, run for every network event of the game: async_load's "type"
; says what happened (1 a client connected, 3 a packet arrived) and "id" on which socket. The
; client that connects to this server is kept in self.client; its packet, a string and a
; number, is answered with "pong " and the string, and the number doubled.
push.s "type"
conv.s.v
push.v self.async_load
call.i ds_map_find_value 2
pop.v.v self.net_type
push.s "id"
conv.s.v
push.v self.async_load
call.i ds_map_find_value 2
pop.v.v self.net_id
; a client connected to this server
push.v self.net_type
push.i 1
set.i.v eq
bf not_connect
push.v self.net_id
push.v self.server
set.v.v eq
bf not_connect
push.s "socket"
conv.s.v
push.v self.async_load
call.i ds_map_find_value 2
pop.v.v self.client
not_connect:
; a packet from that client
push.v self.net_type
push.i 3
set.i.v eq
bf over
push.v self.net_id
push.v self.client
set.v.v eq
bf over
push.s "buffer"
conv.s.v
push.v self.async_load
call.i ds_map_find_value 2
pop.v.v self.inbox
push.i 11                         ; buffer_string
conv.i.v
push.v self.inbox
call.i buffer_read 2
pop.v.v self.got_word
push.i 6                          ; buffer_s32
conv.i.v
push.v self.inbox
call.i buffer_read 2
pop.v.v self.got_number
; the answer: a growing buffer of 64 bytes, byte-aligned
push.i 1
conv.i.v
push.i 1
conv.i.v
push.i 64
conv.i.v
call.i buffer_create 3
pop.v.v self.answer
push.s "pong "
conv.s.v
push.v self.got_word
add.v.v
push.i 11
conv.i.v
push.v self.answer
call.i buffer_write 3
popz.v
push.v self.got_number
push.i 2
mul.i.v
push.i 6
conv.i.v
push.v self.answer
call.i buffer_write 3
popz.v
push.v self.answer
call.i buffer_tell 1
push.v self.answer
push.v self.client
call.i network_send_packet 3
popz.v
push.v self.answer
call.i buffer_delete 1
popz.v
over:
push.i 0
popz.i
