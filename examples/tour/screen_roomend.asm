; o_screen's room-end event: the other rooms are copied to the window by the engine again.
push.i 1
conv.i.v
call.i application_surface_draw_enable 1
popz.v
