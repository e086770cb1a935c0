; o_client's step event. Its first step reads the server's port (a with over o_server) and
; connects to 127.0.0.1 without blocking: the server is polled in this same loop, so the
; outcome comes later through the networking event. Escape ends the game, but only once the
; exchange is done (or 300 steps later, with a failure line): when the kernel delivers the
; bytes is no step's business, so nothing about them is printed before.
push.v self.started
push.i 0
set.i.v eq
bf going
push.i 1
pop.v.i self.started
push.i 0
pop.v.i self.port
push.s "o_server"
conv.s.v
call.i asset_get_index 1
conv.v.i
pushenv port_read
port_body:
push.v self.port
pop.v.v other.port
port_read: popenv port_body
; network_set_config(1, true): connects return at once
push.i 1
conv.i.v
push.i 1
conv.i.v
call.i network_set_config 2
popz.v
push.i 0                          ; TCP
conv.i.v
call.i network_create_socket 1
pop.v.v self.socket
push.v self.port
push.s "127.0.0.1"
conv.s.v
push.v self.socket
call.i network_connect 3
popz.v
going:
; Escape (key code 27)
push.i 27
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_escape
push.i 1
pop.v.i self.ending
not_escape:
push.v self.ending
push.i 1
set.i.v eq
bf stay
push.v self.done
push.i 1
set.i.v eq
bt report
push.v self.waited
push.i 1
add.i.v
pop.v.v self.waited
push.v self.waited
push.i 300
set.i.v lt
bt stay
push.s "example: network: no answer within 300 steps of Escape"
conv.s.v
call.i show_debug_message 1
popz.v
b end
report:
; one line: "example: network: the server answered " and the answer's string and number
push.s "example: network: the server answered "
conv.s.v
push.v self.reply
add.v.v
push.s " "
conv.s.v
add.v.v
push.v self.reply_number
call.i string 1
add.v.v
call.i show_debug_message 1
popz.v
end:
call.i game_end 0
popz.v
stay:
push.i 0
popz.i
