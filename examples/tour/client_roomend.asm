; o_client's room-end event: its socket goes with the room (-1, none made yet, is passed over).
push.v self.socket
call.i network_destroy 1
popz.v
