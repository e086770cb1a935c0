; o_star's step event: the star turns 2 degrees a step about its middle.
push.v self.image_angle
push.i 2
add.i.v
pop.v.v self.image_angle
