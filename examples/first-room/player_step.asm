; o_player's step event: the arrow keys move the player 4 pixels a step.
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
push.i 0
popz.i                            ; the last label needs an instruction after it
