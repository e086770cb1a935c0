; o_player's collision event with o_walker (found through the spatial index): says so the first
; time.
push.v self.touched_walker
push.i 0
set.i.v eq
bf said
push.s "example: the player touches the walker"
conv.s.v
call.i show_debug_message 1
popz.v
push.i 1
pop.v.i self.touched_walker
said:
