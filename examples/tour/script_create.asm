; o_script's create event: the object model at work. Three items are built as objects of a name
; and a score and put in an array, which is sorted by a comparison function; a summary of the
; sorted array goes to JSON text and back, and a "with" over the object read back changes it.
; Each result is kept as a line of text (self.line1 to self.line4) for the draw event and
; printed with "example: " before it.
push.s "example: the script room has started"
conv.s.v
call.i show_debug_message 1
popz.v
; The items, each made by @@NewObject@@(name, value, name, value): the first argument is pushed
; last. The array's elements are @@NewArray@@'s arguments: the item pushed last comes first.
push.i 2
conv.i.v
push.s "score"
conv.s.v
push.s "pear"
conv.s.v
push.s "name"
conv.s.v
call.i @@NewObject@@ 4
push.i 9
conv.i.v
push.s "score"
conv.s.v
push.s "fig"
conv.s.v
push.s "name"
conv.s.v
call.i @@NewObject@@ 4
push.i 5
conv.i.v
push.s "score"
conv.s.v
push.s "apple"
conv.s.v
push.s "name"
conv.s.v
call.i @@NewObject@@ 4
call.i @@NewArray@@ 3              ; [apple, fig, pear]
pop.v.v self.items
push.s "the items: "
conv.s.v
push.v self.items
call.i list_text 1                 ; a script called by name
add.v.v
pop.v.v self.line1
; items.sort(by_score): the function value of the script by_score (its index + 100000), the
; array as this, then callv with one argument.
push.s "by_score"
conv.s.v
call.i asset_get_index 1
push.i 100000
add.i.v
call.i @@script_ref@@ 1
push.v self.items
dup.v 0
push.v -9.sort
call.v 1
popz.v                             ; sort answers the array itself
push.s "sorted by score: "
conv.s.v
push.v self.items
call.i list_text 1
add.v.v
pop.v.v self.line2
; summary = {first: items[0].name, last: items[2].name, best: items[2].score}
push.i 2
conv.i.v
push.v self.items
push.v -10.element
push.v -9.score
push.s "best"
conv.s.v
push.i 2
conv.i.v
push.v self.items
push.v -10.element
push.v -9.name
push.s "last"
conv.s.v
push.i 0
conv.i.v
push.v self.items
push.v -10.element
push.v -9.name
push.s "first"
conv.s.v
call.i @@NewObject@@ 6
pop.v.v self.summary
; JSON.stringify(summary), then JSON.parse of that text: the global JSON object (-11), its method
push.v self.summary
push.v -11.JSON
dup.v 0
push.v -9.stringify
call.v 1
pop.v.v self.json_text
push.s "as JSON: "
conv.s.v
push.v self.json_text
add.v.v
pop.v.v self.line3
push.v self.json_text
push.v -11.JSON
dup.v 0
push.v -9.parse
call.v 1
pop.v.v self.parsed
; with (parsed) { this.best = this.best * 2; this.note = this.first + " to " + this.last }: the
; body runs once with the object as self, which @@This@@ gives as an object value.
push.v self.parsed
pushenv.v over
body:
call.i @@This@@ 0
push.v -9.best
push.i 2
mul.i.v
call.i @@This@@ 0
pop.v.v -9.best                    ; -9 written: the value below, the object on top
call.i @@This@@ 0
push.v -9.first
push.s " to "
conv.s.v
add.v.v
call.i @@This@@ 0
push.v -9.last
add.v.v
call.i @@This@@ 0
pop.v.v -9.note
over:
popenv body
push.v self.parsed
push.v -11.JSON
dup.v 0
push.v -9.stringify
call.v 1
pop.v.v self.json_text
push.s "parsed, then with: "
conv.s.v
push.v self.json_text
add.v.v
pop.v.v self.line4
; The four lines on the output.
push.s "example: "
conv.s.v
push.v self.line1
add.v.v
call.i show_debug_message 1
popz.v
push.s "example: "
conv.s.v
push.v self.line2
add.v.v
call.i show_debug_message 1
popz.v
push.s "example: "
conv.s.v
push.v self.line3
add.v.v
call.i show_debug_message 1
popz.v
push.s "example: "
conv.s.v
push.v self.line4
add.v.v
call.i show_debug_message 1
popz.v
