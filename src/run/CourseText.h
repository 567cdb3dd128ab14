// Small text and hierarchy helpers shared by the course builder's files.
#pragma once

#include "engine/scene/scene.h"

#include <string>
#include <string_view>
#include <vector>

namespace course {

// Cuts at every sep; empty pieces are kept, so "a;" gives "a" and "".
inline std::vector<std::string> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

inline std::string Without(std::string s, char c) {
  std::erase(s, c);
  return s;
}

inline std::string WithoutAll(std::string s, std::string_view part) {
  if (part.empty()) return s;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at)) s.erase(at, part.size());
  return s;
}

// Left to right, without overlaps: "xxx" with "xx" made "x" gives "xx".
inline std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s.substr(i, from.size()) == from) {
      out.append(to);
      i += from.size();
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

inline bool Has(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
inline bool Has(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// The first direct child with exactly this name ("/" is an ordinary character here).
inline engine::Object* DirectChild(const engine::Object* o, std::string_view name) {
  if (!o) return nullptr;
  for (const auto& c : o->Children())
    if (c->Name() == name) return c.get();
  return nullptr;
}

// A placed copy's template name: its own name without "(Clone)".
inline std::string TemplateName(const engine::Object* o) { return WithoutAll(o->Name(), "(Clone)"); }

}  // namespace course
