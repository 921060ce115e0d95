/*
 * Compiles a part list into a small instruction program in the constructor, then runs that program
 * in matches() by stepping a set of live threads over the value one byte at a time. part() lowers
 * each part through repeat(), which wraps a body in kSplit and kJump instructions for its
 * modifier; literal() and emit() append the instructions that consume bytes. A final kMatch ends
 * the program. A value matches only if some thread stands on kMatch after the last byte.
 */
#include "common/url/internal/pattern_matcher.h"

namespace zorvik::url_pattern {

// Appends an instruction with zeroed branches and returns its index, so that a caller can patch
// target and other once the end of the body is known.
std::uint32_t PatternMatcher::emit(Op op, char byte) {
  program_.push_back({op, byte, 0, 0});
  return static_cast<std::uint32_t>(program_.size() - 1);
}

void PatternMatcher::literal(std::string_view text) {
  for (char c : text)
    emit(Op::kByte, c);
}

template <class Body>
void PatternMatcher::repeat(Modifier modifier, Body body) {
  // The index that the next emitted instruction will get.
  const auto here = [this] { return static_cast<std::uint32_t>(program_.size()); };
  switch (modifier) {
    case Modifier::kNone:
      body();
      return;
    case Modifier::kOptional: {
      // Optional: the split's first branch enters the body and its second skips past it; both are
      // patched after the body is emitted.
      const std::uint32_t split = emit(Op::kSplit);
      body();
      program_[split].target = split + 1;
      program_[split].other = here();
      return;
    }
    case Modifier::kZeroOrMore: {
      const std::uint32_t split = emit(Op::kSplit);
      body();
      // Zero or more: the body ends with a jump back to the split, and the split's second branch
      // leaves the loop. For example, with the split at 4 and a one-instruction body at 5, the
      // jump at 6 targets 4 and the split branches to 5 or 7.
      program_[emit(Op::kJump)].target = split;
      program_[split].target = split + 1;
      program_[split].other = here();
      return;
    }
    case Modifier::kOneOrMore: {
      const std::uint32_t start = here();
      body();
      // One or more: the body runs first, then a split either loops back to its start or falls
      // through.
      const std::uint32_t split = emit(Op::kSplit);
      program_[split].target = start;
      program_[split].other = split + 1;
      return;
    }
  }
}

void PatternMatcher::part(const Part& p) {
  if (p.type == PartType::kFixedText) {
    repeat(p.modifier, [&] { literal(p.value); });
    return;
  }
  // A segment wildcard is one or more characters other than the delimiter, a full wildcard any
  // run of characters.
  const auto wildcard = [&] {
    if (p.type == PartType::kSegmentWildcard) {
      repeat(Modifier::kOneOrMore, [&] { emit(Op::kNotDelimiter); });
    } else {
      repeat(Modifier::kZeroOrMore, [&] { emit(Op::kAny); });
    }
  };
  if (p.prefix.empty() && p.suffix.empty()) {
    repeat(p.modifier, wildcard);
    return;
  }
  const auto group = [&] {
    literal(p.prefix);
    wildcard();
    literal(p.suffix);
  };
  if (p.modifier == Modifier::kNone || p.modifier == Modifier::kOptional) {
    repeat(p.modifier, group);
    return;
  }
  // Repeated with a prefix or suffix: prefix, wildcard, then (suffix, prefix, wildcard) for each
  // further repetition, then the suffix.
  repeat(p.modifier == Modifier::kZeroOrMore ? Modifier::kOptional : Modifier::kNone, [&] {
    literal(p.prefix);
    wildcard();
    repeat(Modifier::kZeroOrMore, [&] {
      literal(p.suffix);
      literal(p.prefix);
      wildcard();
    });
    literal(p.suffix);
  });
}

PatternMatcher::PatternMatcher(const std::vector<Part>& parts, PatternOptions options)
    : delimiter_(options.delimiter) {
  for (const Part& p : parts)
    part(p);
  // Every constructed program ends in kMatch, so only a default-constructed matcher has an empty
  // program, and it matches nothing.
  emit(Op::kMatch);
}

bool PatternMatcher::matches(std::string_view value) const {
  if (program_.empty())
    return false;
  // Thread lists of a Pike VM; `seen` holds, per instruction, the step it was last added in.
  std::vector<std::uint32_t> current, next, stack;
  std::vector<std::size_t> seen(program_.size(), SIZE_MAX);
  // Follows jumps and splits from start without consuming input, and records only instructions
  // that consume a byte or are kMatch. seen stops an instruction from being revisited within one
  // step, so each list holds each pc at most once, and loops of empty branches end.
  const auto add = [&](std::vector<std::uint32_t>& list, std::uint32_t start, std::size_t step) {
    stack.assign(1, start);
    while (!stack.empty()) {
      const std::uint32_t pc = stack.back();
      stack.pop_back();
      if (seen[pc] == step)
        continue;
      seen[pc] = step;
      const Instruction& in = program_[pc];
      if (in.op == Op::kJump) {
        stack.push_back(in.target);
      } else if (in.op == Op::kSplit) {
        stack.push_back(in.other);
        stack.push_back(in.target);
      } else {
        list.push_back(pc);
      }
    }
  };
  // Step 0 seeds the threads from instruction 0. Each byte then advances only those threads whose
  // instruction accepts it, into step i + 1.
  add(current, 0, 0);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    next.clear();
    for (std::uint32_t pc : current) {
      const Instruction& in = program_[pc];
      const bool accepts = (in.op == Op::kByte && in.byte == c) || in.op == Op::kAny ||
                           (in.op == Op::kNotDelimiter && (delimiter_ == '\0' || c != delimiter_));
      if (accepts)
        add(next, pc + 1, i + 1);
    }
    // Once no thread is live, no later byte can bring one back.
    if (next.empty())
      return false;
    current.swap(next);
  }
  // For example, a lone segment wildcard fails on "" because kMatch is never reached, and matches
  // "ab" because kMatch is live after "b".
  for (std::uint32_t pc : current)
    if (program_[pc].op == Op::kMatch)
      return true;
  return false;
}

}  // namespace zorvik::url_pattern
