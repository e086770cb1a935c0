// Writes first inputs for bytecode_fuzz: units the data writer's assembler makes, as the bytecode
// tests run them (operators, variables, stack moves, branches, with-blocks, calls), each behind
// its header byte (4 locals, built-in calls rewritten).
//   make_bytecode_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/DataWriter/CodeChunks.h"

// Assembles a fixed list of short text programs and writes each to its own file, one header byte
// followed by the assembled code. Each text goes through DataWriter::Assemble on its own, so
// labels such as done can recur from unit to unit. Files are numbered in list order from
// seed-0.bin, so a unit inserted mid-list shifts the names of those after it. The folder must
// already exist, since opening a stream creates no directories. Any argument count but one prints
// the usage text and returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bytecode_seeds FOLDER\n");
    return 2;
  }
  // Adjacent string literals join into one unit, so only the commas separate programs. Some
  // results can be worked out by hand: dup.i 2 turns 1, 2, 3 into six ints, which five adds bring
  // to 12, and the top/done loop sums 1 through 100 to 5050. The first unit adds 1 to the largest
  // 32-bit int, so it starts at the overflow edge.
  const std::vector<std::string> units = {
      "push.i 2147483647\npush.i 1\nadd.i.i\nconv.i.v\nret.v",
      "push.d 7.5\npush.i 2\nmul.i.d\nconv.d.v\nret.v",
      "push.s 0\npush.s 1\nadd.s.s\nconv.s.v\nret.v",
      "push.d 3\npush.s 0\nmul.s.d\nconv.s.v\nret.v",
      "push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nconv.b.v\nret.v",
      "push.i 2\nconv.i.l\nconv.l.v\npush.i 3\nconv.i.v\nadd.v.v\nret.v",
      "push.l 5\npop.i.l local.#100000\npush.l 7\npop.v.l local.#100001\npushloc.v local.#100001\nret.v",
      "push.i 1\npush.i 2\npush.i 3\ndup.i 2\nadd.i.i\nadd.i.i\nadd.i.i\nadd.i.i\nadd.i.i\nconv.i.v\nret.v",
      "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\npush.i 3\nconv.i.v\ndup.v imm=0x0112\n"
      "pop.v.v local.#100000\npop.v.v local.#100001\npop.v.v local.#100002",
      "push.s 0\npop.v.s local.#100003\npush.s 1\npopz.s",
      "push.i 1\npush.i 5\npop.e.i imm=1\npop.i.i local.#100000\nconv.i.v\nret.v",
      "push.i 0\npop.v.i local.#100000\npush.i 1\npop.v.i local.#100001\n"
      "top: pushloc.v local.#100001\npush.i 100\nset.i.v le\nbf done\n"
      "pushloc.v local.#100000\npushloc.v local.#100001\nadd.v.v\npop.v.v local.#100000\n"
      "pushloc.v local.#100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\nb top\n"
      "done: pushloc.v local.#100000\nret.v",
      "push.i 1\nbf other\npush.s 0\nconv.s.v\nb done\nother: push.d 2\nconv.d.v\ndone: ret.v",
      "push.d 2\nconv.d.v\ndup.v 0\npush.d 2\nset.d.v eq\nbt hit\nb end\nhit: push.i 7\npopz.i\n"
      "end: popz.v\npush.i 1\nconv.i.v\nret.v",
      "push.i -1\npushenv end\nbody: push.i 1\npopz.i\nend: popenv body\npush.i 1\nconv.i.v\nret.v",
      "push.d -3\nconv.d.v\ncall.i #0 1\npush.d 4\nconv.d.v\ncall.i #1 2\nret.v",
      "push.s 2\nconv.s.v\ncall.i #3 1\npush.i 1\nconv.i.v\ncall.i #10 1\npopz.v\nret.v",
      "push.d 1\npush.d 2\nsub.d.d imm=0x100\npopz.v\npush.d 1\nneg.d imm=0x100\npopz.v\npush.i 4\nconv.i.v\nret.v",
      "push.d 5\npop.v.d -11.#100001\npush.v -11.#100001\nret.v",
      "push.d 7\npop.v.d -12.#100001\npush.v -12.#100001\nret.v",
      "push.v -13.#258\nret.v",
      "pushbltn.v builtin.#0\npopz.v\npush.i -1\nconv.i.v\nneg.v\nnot.v\nret.v",
      "push.i 1\nconv.i.v\ncall.i #100000 1\nret.v",
      "push.i 31999\nbreak.e imm=0xFFFF\npopz.i\nexit.i",
  };
  int written = 0;
  for (const std::string& source : units) {
    const DataWriter::AssembledCode code = DataWriter::Assemble(source);
    const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(written++) + ".bin";
    std::ofstream out(path, std::ios::binary);
    const char header = 4;
    out.write(&header, 1);
    // Only the code bytes go out, without the assembler's separate list of function references;
    // the units above call by number, as in #0.
    out.write(reinterpret_cast<const char*>(code.bytes.data()), static_cast<std::streamsize>(code.bytes.size()));
  }
  std::printf("%d seeds\n", written);
  return 0;
}
