; o_client's create event: nothing sent yet; the exchange is done once an answer or a failure
; has come back.
push.i 0
pop.v.i self.started
push.i -1
pop.v.i self.socket
push.i 0
pop.v.i self.done
push.i 0
pop.v.i self.ending
push.i 0
pop.v.i self.waited
push.i 0
pop.v.i self.reply_number
push.s "nothing"
pop.v.s self.reply
