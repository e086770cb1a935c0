; o_player's create event: says hello on the debug output.
push.s 0                          ; string 0 of game.txt
conv.s.v
call.i show_debug_message 1
popz.v                            ; drop the call's result
