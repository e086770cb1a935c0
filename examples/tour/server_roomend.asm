; o_server's room-end event: the server and the client it accepted go with the room, so that a
; later visit finds the port and the table's slots free again. The client is destroyed by its
; own id: destroying the server alone leaves its clients open as sockets of their own.
push.v self.client
call.i network_destroy 1
popz.v
push.v self.server
call.i network_destroy 1
popz.v
