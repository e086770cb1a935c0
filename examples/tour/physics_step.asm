; o_physics's step event: water poured from a spout, two spring blocks dropped from above, the
; keys (D the debug view, 1 and 2 the screens, Escape the summary) and a click that pushes the
; body nearest to the mouse.
push.v self.steps
push.i 1
add.i.v
pop.v.v self.steps
; until step 300, every second step: two drops of water from the spout, moving down
push.v self.steps
push.i 300
set.i.v lt
bf no_water
push.v self.steps
push.i 2
mod.i.v
push.i 0
set.i.v eq
bf no_water
push.i 0                          ; category
conv.i.v
push.i 1                          ; alpha
conv.i.v
push.i 0xE08030                   ; blue (0xBBGGRR)
conv.i.v
push.i 60                         ; vertical speed, pixels a second
conv.i.v
push.i 0
conv.i.v
push.i 12                         ; y
conv.i.v
push.v self.steps                 ; x: 96 to 103, so the drops do not fall on one another
push.i 8
mod.i.v
push.i 96
add.i.v
push.i 0                          ; flags: water
conv.i.v
call.i physics_particle_create 8
popz.v
push.i 0
conv.i.v
push.i 1
conv.i.v
push.i 0xE08030
conv.i.v
push.i 60
conv.i.v
push.i 0
conv.i.v
push.i 20
conv.i.v
push.v self.steps
push.i 8
mod.i.v
push.i 100
add.i.v
push.i 0
conv.i.v
call.i physics_particle_create 8
popz.v
no_water:
; steps 20 and 80: a spring block of particles over the boxes, at x 240 then 200
push.v self.steps
push.i 20
set.i.v eq
bf not_first_spring
push.i 240
pop.v.i self.spring_x
b spring
not_first_spring:
push.v self.steps
push.i 80
set.i.v eq
bf no_spring
push.i 200
pop.v.i self.spring_x
spring:
; physics_particle_group_begin(spring, no group flags, spring_x, 20, angle 0, no speed,
; green (0xBBGGRR), alpha 1, strength 1, category 0), a 20 x 20 box, and the group is made
push.i 0                          ; category
conv.i.v
push.i 1                          ; strength
conv.i.v
push.i 1                          ; alpha
conv.i.v
push.i 0x50D060                   ; green
conv.i.v
push.i 0                          ; angular speed
conv.i.v
push.i 0                          ; vertical speed
conv.i.v
push.i 0                          ; horizontal speed
conv.i.v
push.i 0                          ; angle
conv.i.v
push.i 20
conv.i.v
push.v self.spring_x
push.i 0                          ; group flags
conv.i.v
push.i 8                          ; particle flags: spring
conv.i.v
call.i physics_particle_group_begin 12
popz.v
push.i 0                          ; not read, but the built-in takes three
conv.i.v
push.i 10                         ; half the box's height and width
conv.i.v
push.i 10
conv.i.v
call.i physics_particle_group_box 3
popz.v
call.i physics_particle_group_end 0
popz.v
no_spring:
; D (key code 68) turns the world's debug view on and off
push.i 68
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_debug
push.i 1
conv.i.v                          ; a whole value under another keeps the stack 8-byte aligned
push.v self.debug
sub.v.v
pop.v.v self.debug
not_debug:
; 1 and 2 save the screen
push.i 49
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_1
push.s "physics-1.png"
conv.s.v
call.i screen_save 1
popz.v
not_1:
push.i 50
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_2
push.s "physics-2.png"
conv.s.v
call.i screen_save 1
popz.v
not_2:
; the left button: the box or link nearest to the mouse is pushed up and away from it
push.i 1
conv.i.v
call.i mouse_check_button_pressed 1
conv.v.b
bf no_click
push.s "o_box"
conv.s.v
call.i asset_get_index 1
push.v self.mouse_y
push.v self.mouse_x
call.i instance_nearest 3
pop.v.v self.target
push.s "o_link"
conv.s.v
call.i asset_get_index 1
push.v self.mouse_y
push.v self.mouse_x
call.i instance_nearest 3
pop.v.v self.candidate
push.v self.target
conv.v.i
push.v stack.y
push.v self.target
conv.v.i
push.v stack.x
push.v self.mouse_y
push.v self.mouse_x
call.i point_distance 4
pop.v.v self.target_distance
push.v self.candidate
conv.v.i
push.v stack.y
push.v self.candidate
conv.v.i
push.v stack.x
push.v self.mouse_y
push.v self.mouse_x
call.i point_distance 4
push.v self.target_distance
set.v.v lt                        ; the link is nearer than the box
bf keep_box
push.v self.candidate
pop.v.v self.target
keep_box:
; with (target) physics_apply_impulse(x, y, phy_mass * (x - mouse_x) / 4, phy_mass * -12): a
; change of speed the same for a light link as for a box, in metres a second
push.v self.target
conv.v.i
pushenv pushed
push_body:
push.v self.phy_mass
push.i -12
mul.i.v
push.v self.x
push.v self.mouse_x
sub.v.v
push.v self.phy_mass
mul.v.v
push.i 4
div.i.v
push.v self.y
push.v self.x
call.i physics_apply_impulse 4
popz.v
pushed: popenv push_body
push.v self.pushes
push.i 1
add.i.v
pop.v.v self.pushes
push.s "example: a click pushed "
conv.s.v
push.v self.target
conv.v.i
push.v stack.object_index
call.i object_get_name 1
add.v.v
call.i show_debug_message 1
popz.v
no_click:
; Escape: what the room holds, then the game ends
push.i 27
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_escape
push.s "example: the physics room ends:"
conv.s.v
push.s " particles "
conv.s.v
add.v.v
call.i physics_particle_count 0
call.i string 1
add.v.v
push.s ", boxes "
conv.s.v
add.v.v
push.s "o_box"
conv.s.v
call.i asset_get_index 1
call.i instance_number 1
call.i string 1
add.v.v
push.s ", links "
conv.s.v
add.v.v
push.s "o_link"
conv.s.v
call.i asset_get_index 1
call.i instance_number 1
call.i string 1
add.v.v
push.s ", joints "
conv.s.v
add.v.v
push.v self.joints
call.i string 1
add.v.v
push.s ", pushes "
conv.s.v
add.v.v
push.v self.pushes
call.i string 1
add.v.v
call.i show_debug_message 1
popz.v
call.i game_end 0
popz.v
not_escape:
push.i 0
popz.i
