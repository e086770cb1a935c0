; o_script's step event: 1 saves the screen as "script-1.png"; Escape says the room is done and
; ends the game, unless an o_client instance is in the room: that one ends the game once its
; exchange has completed.
push.i 49
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_1
push.s "script-1.png"
conv.s.v
call.i screen_save 1
popz.v
not_1:
push.i 27
conv.i.v
call.i keyboard_check_pressed 1
conv.v.b
bf not_escape
push.s "example: the script room is done"
conv.s.v
call.i show_debug_message 1
popz.v
push.s "o_client"
conv.s.v
call.i asset_get_index 1
pop.v.v self.client
push.v self.client
push.i 0
set.i.v lt
bt end_now                        ; no such object in this game
push.v self.client
call.i instance_exists 1
conv.v.b
bt not_escape                     ; the client ends the game
end_now:
call.i game_end 0
popz.v
not_escape:
