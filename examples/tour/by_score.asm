; by_score(a, b): the sort's comparison function, negative when a comes first.
push.v builtin.argument0
push.v -9.score
push.v builtin.argument1
push.v -9.score
sub.v.v
ret.v
