; o_client's networking event: only the events of its own socket. Type 4 is the outcome of
; the connect: on success a framed packet goes out (the string "ping" and the number 21); type
; 3 is the server's answer, read back in the order it was written.
push.s "id"
conv.s.v
push.v self.async_load
call.i ds_map_find_value 2
push.v self.socket
set.v.v eq
bf over
push.s "type"
conv.s.v
push.v self.async_load
call.i ds_map_find_value 2
pop.v.v self.net_type
push.v self.net_type
push.i 4
set.i.v eq
bf not_connected
push.s "succeeded"
conv.s.v
push.v self.async_load
call.i ds_map_find_value 2
conv.v.b
bt send
push.s "nothing: the connect failed"
pop.v.s self.reply
push.i 1
pop.v.i self.done
b over
send:
push.i 1
conv.i.v
push.i 1
conv.i.v
push.i 64
conv.i.v
call.i buffer_create 3
pop.v.v self.packet
push.s "ping"
conv.s.v
push.i 11                         ; buffer_string
conv.i.v
push.v self.packet
call.i buffer_write 3
popz.v
push.i 21
conv.i.v
push.i 6                          ; buffer_s32
conv.i.v
push.v self.packet
call.i buffer_write 3
popz.v
push.v self.packet
call.i buffer_tell 1
push.v self.packet
push.v self.socket
call.i network_send_packet 3
popz.v
push.v self.packet
call.i buffer_delete 1
popz.v
b over
not_connected:
push.v self.net_type
push.i 3
set.i.v eq
bf over
push.s "buffer"
conv.s.v
push.v self.async_load
call.i ds_map_find_value 2
pop.v.v self.inbox
push.i 11
conv.i.v
push.v self.inbox
call.i buffer_read 2
pop.v.v self.reply
push.i 6
conv.i.v
push.v self.inbox
call.i buffer_read 2
pop.v.v self.reply_number
push.i 1
pop.v.i self.done
over:
push.i 0
popz.i
