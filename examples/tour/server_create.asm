; o_server's create event: a TCP server (framed packets, its greeting first) on the first port
; of 28400 to 28419 that is free, so that runs side by side each find one; the port is kept in
; self.port (0: none was free) for the client to read.
push.i -1
pop.v.i self.server
push.i -1
pop.v.i self.client
push.i 0
pop.v.i self.port
push.i 0
pop.v.i self.tries
try:
push.v self.tries
push.i 20
set.i.v lt
bf give_up
; network_create_server(0 TCP, port, 4 clients at most)
push.i 4
conv.i.v
push.v self.tries
push.i 28400
add.i.v
push.i 0
conv.i.v
call.i network_create_server 3
pop.v.v self.server
push.v self.server
push.i 0
set.i.v ge
bt listening
push.v self.tries
push.i 1
add.i.v
pop.v.v self.tries
b try
listening:
push.v self.tries
push.i 28400
add.i.v
pop.v.v self.port
give_up:
push.i 0
popz.i
