; list_text(items): the items of an array of {name, score} as "name score, name score, ...".
; It keeps its work in the caller's list_* variables: the example's scripts have no locals.
push.s ""
conv.s.v
pop.v.v self.list_text
push.i 0
conv.i.v
pop.v.v self.list_i
next:
push.v self.list_i
push.v builtin.argument0
push.v -9.length                  ; -9: a property of the object on the stack
set.v.v lt
bf done
push.v self.list_i
push.i 0
set.i.v gt
bf first                          ; no separator before the first item
push.v self.list_text
push.s ", "
conv.s.v
add.v.v
pop.v.v self.list_text
first:
push.v self.list_i                ; the key, below the object
push.v builtin.argument0
push.v -10.element                ; -10: the element the key names
pop.v.v self.list_item
push.v self.list_text
push.v self.list_item
push.v -9.name
add.v.v
push.s " "
conv.s.v
add.v.v
push.v self.list_item
push.v -9.score
call.i string 1
add.v.v
pop.v.v self.list_text
push.v self.list_i
push.i 1
add.i.v
pop.v.v self.list_i
b next
done:
push.v self.list_text
ret.v
