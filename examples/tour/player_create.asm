; o_player's create event: says hello on the debug output.
push.s "example: the first room has started"
conv.s.v
call.i show_debug_message 1
popz.v                            ; drop the call's result
; nothing touched yet (the collision events say it once)
push.i 0
pop.v.i self.touched_star
push.i 0
pop.v.i self.touched_walker
