; o_physics's create event: the particles' size, then the chain. An anchor (a static body) at
; (40, 72) holds ten links laid out to its right, each joined to the one before by a revolute
; joint at their shared end, so that the chain swings down and drapes over the floor.
push.i 0
pop.v.i self.steps                ; steps since the room began
push.i 0
pop.v.i self.debug                ; whether the world's debug view is drawn
push.i 0
pop.v.i self.pushes               ; clicks that pushed a body
push.i 0
pop.v.i self.joints               ; joints made
push.i 3                          ; particles 3 pixels in radius
conv.i.v
call.i physics_particle_set_radius 1
popz.v
; the anchor
push.s "o_anchor"
conv.s.v
call.i asset_get_index 1
push.s "Bodies"
conv.s.v
push.i 72
conv.i.v
push.i 40
conv.i.v
call.i instance_create_layer 4
push.v -9.id                      ; with the object model on, the new instance itself: its id
pop.v.v self.previous
push.s "o_link"
conv.s.v
call.i asset_get_index 1
pop.v.v self.link_object
push.i 0
pop.v.i self.link
chain:
; a link centred at (48 + 16 * link, 72)
push.v self.link_object
push.s "Bodies"
conv.s.v
push.i 72
conv.i.v
push.v self.link
push.i 16
mul.i.v
push.i 48
add.i.v
call.i instance_create_layer 4
push.v -9.id
pop.v.v self.next
; physics_joint_revolute_create(previous, next, 40 + 16 * link, 72, no limits, no motor,
; the joined bodies not colliding): the first argument is pushed last
push.i 0                          ; collide
conv.i.v
push.i 0                          ; motor
conv.i.v
push.i 0                          ; motor speed
conv.i.v
push.i 0                          ; motor torque
conv.i.v
push.i 0                          ; limit
conv.i.v
push.i 0                          ; upper angle
conv.i.v
push.i 0                          ; lower angle
conv.i.v
push.i 72
conv.i.v
push.v self.link
push.i 16
mul.i.v
push.i 40
add.i.v
push.v self.next
push.v self.previous
call.i physics_joint_revolute_create 11
push.i 0
set.i.v ge
bf not_joined
push.v self.joints
push.i 1
add.i.v
pop.v.v self.joints
not_joined:
push.v self.next
pop.v.v self.previous
push.v self.link
push.i 1
add.i.v
pop.v.v self.link
push.v self.link
push.i 10
set.i.v lt
bt chain
push.s "example: the physics room has started"
conv.s.v
call.i show_debug_message 1
popz.v
