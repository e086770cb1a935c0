; o_script's draw event: its sprite, a title, then the four lines of the create event, each
; wrapped to the room's width (draw_text_ext with the default line spacing), in the default font.
push.v self.y
push.v self.x
push.i 0
conv.i.v
push.v self.sprite_index
call.i draw_sprite 4
popz.v
push.i 0xFFFFFF                   ; white
conv.i.v
call.i draw_set_colour 1
popz.v
push.s "The object model"
conv.s.v
push.i 12
conv.i.v
push.i 32
conv.i.v
call.i draw_text 3
popz.v
push.i 304                        ; wrapped at this width
conv.i.v
push.i -1                         ; the font's own line spacing
conv.i.v
push.v self.line1
push.i 40
conv.i.v
push.i 8
conv.i.v
call.i draw_text_ext 5
popz.v
push.i 304                        ; wrapped at this width
conv.i.v
push.i -1                         ; the font's own line spacing
conv.i.v
push.v self.line2
push.i 64
conv.i.v
push.i 8
conv.i.v
call.i draw_text_ext 5
popz.v
push.i 304                        ; wrapped at this width
conv.i.v
push.i -1                         ; the font's own line spacing
conv.i.v
push.v self.line3
push.i 100
conv.i.v
push.i 8
conv.i.v
call.i draw_text_ext 5
popz.v
push.i 304                        ; wrapped at this width
conv.i.v
push.i -1                         ; the font's own line spacing
conv.i.v
push.v self.line4
push.i 144
conv.i.v
push.i 8
conv.i.v
call.i draw_text_ext 5
popz.v
