; o_physics's draw event (it has no sprite of its own to draw): the particles, each a drop in
; its own colour, then the world's debug view when D has turned it on (shapes 1, joints 2 and
; centres of mass 4).
push.i 0                          ; the frame
conv.i.v
push.s "spr_drop"
conv.s.v
call.i asset_get_index 1
push.i 0                          ; every category
conv.i.v
push.i 8                          ; spring particles, and water (flags 0) always
conv.i.v
call.i physics_particle_draw 4
popz.v
push.v self.debug
conv.v.b
bf no_debug
push.i 7
conv.i.v
call.i physics_world_draw_debug 1
popz.v
no_debug:
push.i 0
popz.i
