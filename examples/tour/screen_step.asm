; o_screen's step event: the key 2 (key code 50) saves the screen, as the shader shows it, as
; "script-2.png".
push.i 50
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_2
push.s "script-2.png"
conv.s.v
call.i screen_save 1
popz.v
not_2:
push.i 0
popz.i
