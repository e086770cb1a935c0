#pragma once
// The one enumeration of property names: variable slots (of objects that keep a slot map, from
// slot 2), then the elements of the element store in slot 1, then the property map bucket by
// bucket, filtered by attribute bits, without the names in double brackets, and on along the
// prototype chain without the names the starting object shadows. For-in values (kind 14) hold a
// position in the iterator table, never an address.
#include <memory>

#include "Files/Code/Function.h"

struct CVariableNode;
class QXObjectBase;

class ForInIterator {
 public:
  ForInIterator(QXObjectBase* object, uint32_t filter);
  ~ForInIterator();
  ForInIterator(const ForInIterator&) = delete;
  ForInIterator& operator=(const ForInIterator&) = delete;

  // The next name to visit as a new string value into name (what it held released); false at
  // the end.
  bool Next(ScriptValue* name);

  bool includePrototype = false;
  bool includeInternal = false;

 private:
  bool NextRaw(ScriptValue* name, ScriptValue* value);
  void AdvanceCursor();

  QXObjectBase* m_object;
  int m_state = 0;
  int m_index = 2;
  uint32_t m_filter;
  QXObjectBase* m_start = nullptr;
  CVariableNode* m_node = nullptr;
  int m_bucket = 0;
  std::unique_ptr<ForInIterator> m_prototype;
};

// "@@ForInIterator@@", "@@ForInIteratorGetNext@@" and "@@ForInIteratorDelete@@".
void F_JS_ForInIterator(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_JS_ForInIteratorGetNext(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_JS_ForInIteratorDelete(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
