; o_walker's step event: walks a pixel a step, turning back at x 130 and x 40, and faces the way
; it walks (a negative x scale mirrors the skeleton), twice its size.
push.v self.x
push.v self.walk_direction
add.v.v
pop.v.v self.x
push.v self.x
push.i 130
set.i.v ge
bf not_right_end
push.i -1
pop.v.i self.walk_direction
not_right_end:
push.v self.x
push.i 40
set.i.v le
bf not_left_end
push.i 1
pop.v.i self.walk_direction
not_left_end:
push.v self.walk_direction
push.i 2
mul.i.v
pop.v.v self.image_xscale
