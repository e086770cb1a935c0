; o_walker's create event: the walk on track 0 and the wave on track 1, mixed: the wave's arm
; over the walk's legs and swinging arm. It is drawn twice its size and starts walking to the
; right.
push.s "walk"
conv.s.v
call.i skeleton_animation_set 1
popz.v
push.i 1                          ; the track (the second argument, pushed first)
conv.i.v
push.s "wave"
conv.s.v
call.i skeleton_animation_set_ext 2
popz.v
push.i 1
pop.v.i self.walk_direction
push.i 2
pop.v.i self.image_yscale
