/*
 * Keeps highlighted code blocks across two renderings in two maps. find moves a hit from last_
 * into current_, keep stores fresh results in current_, and end_rendering turns current_ into the
 * new last_, dropping anything not asked for.
 */
#include "gant/tui/md_view/highlight_cache.hpp"

#include <string>
#include <utility>

namespace gant::tui::md_view {

namespace {

// The token's length leads, so no token and code run into another pair.
std::string key_of(std::string_view token, std::string_view code) {
  // For example, token "py" with code "x" gives "2:pyx", while token "p" with code "yx" gives
  // "1:pyx", so they never collide.
  std::string key = std::to_string(token.size());
  key.reserve(key.size() + 1 + token.size() + code.size());
  key.append(1, ':').append(token).append(code);
  return key;
}

}  // namespace

const std::vector<StyledLine>* HighlightCache::find(std::string_view token, std::string_view code) {
  std::string key = key_of(token, code);
  if (const auto found = current_.find(key); found != current_.end()) return &found->second;
  // Moving the node avoids copying the lines, and a later find in the same rendering hits
  // current_.
  auto node = last_.extract(key);
  if (node.empty()) return nullptr;
  return &current_.insert(std::move(node)).position->second;
}

const std::vector<StyledLine>& HighlightCache::keep(std::string_view token, std::string_view code,
                                                    std::vector<StyledLine> lines) {
  return current_.insert_or_assign(key_of(token, code), std::move(lines)).first->second;
}

void HighlightCache::end_rendering() {
  last_ = std::move(current_);
  // A moved-from map is valid but unspecified, so clear() makes current_ empty for the next
  // rendering.
  current_.clear();
}

}  // namespace gant::tui::md_view
