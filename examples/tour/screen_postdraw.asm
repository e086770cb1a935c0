; o_screen's post-draw event: the room, drawn whole into the application surface, goes to the
; window through the shader sh_screen, stretched over the window as the engine would draw it;
; the engine's own copy is switched off (the room end switches it on again).
push.i 0
conv.i.v
call.i application_surface_draw_enable 1
popz.v
push.s "sh_screen"
conv.s.v
call.i asset_get_index 1
call.i shader_set 1
popz.v
call.i window_get_height 0
call.i window_get_width 0
push.i 0
conv.i.v
push.i 0
conv.i.v
push.v self.application_surface
call.i draw_surface_stretched 5
popz.v
call.i shader_reset 0
popz.v
