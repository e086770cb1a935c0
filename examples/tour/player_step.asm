; o_player's step event: the arrow keys move the player 4 pixels a step; the keys 1, 2 and 3
; save the screen as "example-1.png", "example-2.png" and "example-3.png"; Escape prints
; where the player is and ends the game.
; right arrow (key code 39)
push.i 39
conv.i.v
call.i keyboard_check 1
conv.v.b
bf not_right
push.v self.x
push.i 4
add.i.v
pop.v.v self.x
not_right:
; left arrow (key code 37)
push.i 37
conv.i.v
call.i keyboard_check 1
conv.v.b
bf not_left
push.v self.x
push.i 4
sub.i.v
pop.v.v self.x
not_left:
; down arrow (key code 40)
push.i 40
conv.i.v
call.i keyboard_check 1
conv.v.b
bf not_down
push.v self.y
push.i 4
add.i.v
pop.v.v self.y
not_down:
; up arrow (key code 38)
push.i 38
conv.i.v
call.i keyboard_check 1
conv.v.b
bf not_up
push.v self.y
push.i 4
sub.i.v
pop.v.v self.y
not_up:
; key 1 (key code 49): the screen into example-1.png
push.i 49
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_1
push.s "example-1.png"
conv.s.v
call.i screen_save 1
popz.v
not_1:
; key 2 (key code 50): the screen into example-2.png
push.i 50
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_2
push.s "example-2.png"
conv.s.v
call.i screen_save 1
popz.v
not_2:
; key 3 (key code 51): the screen into example-3.png
push.i 51
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_3
push.s "example-3.png"
conv.s.v
call.i screen_save 1
popz.v
not_3:
; Escape (key code 27): the player's place on the output, then the end
push.i 27
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_escape
push.s "example: the player ends at"
conv.s.v
call.i show_debug_message 1
popz.v
push.v self.x
call.i show_debug_message 1
popz.v
push.v self.y
call.i show_debug_message 1
popz.v
call.i game_end 0
popz.v
not_escape:                       ; a label may end the unit: a branch to it ends the event
