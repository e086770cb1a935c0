; o_rooms's step event, in every room: F1, F2 and F3 go to the room of that number, by its
; name, so that a room missing from the game is passed over. The rooms' own scripts read the
; rest of the keys.
push.i -1
pop.v.i self.room_wanted
; F1 (key code 112): the first room
push.i 112
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_f1
push.s "rm_scroll"
conv.s.v
call.i asset_get_index 1
pop.v.v self.room_wanted
not_f1:
; F2 (key code 113): the physics room
push.i 113
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_f2
push.s "rm_physics"
conv.s.v
call.i asset_get_index 1
pop.v.v self.room_wanted
not_f2:
; F3 (key code 114): the script room
push.i 114
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_f3
push.s "rm_script"
conv.s.v
call.i asset_get_index 1
pop.v.v self.room_wanted
not_f3:
push.v self.room_wanted
push.i 0
set.i.v ge
bf stay
push.v self.room_wanted
call.i room_goto 1
popz.v
stay:
