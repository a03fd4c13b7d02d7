#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::content_utils {

// Stored content is either a block document or Markdown: a block document is, past a byte-order
// mark and once trimmed, a JSON object with a member "document".
bool is_block_document(std::string_view content);

// The content as Markdown: a block document written as Markdown, anything else (Markdown, or a
// text that looks like a document but does not read as one) unchanged. Never fails; invalid
// UTF-8 reads as U+FFFD.
std::string content_to_markdown(std::string_view content);

// Whether `content` is a page that this program cannot read whole: a block document of another
// form, or a text that opens as a JSON object naming a member "document" but does not read as
// JSON (invalid JSON or UTF-8, nesting past the reader's limit). Only its stored text keeps it,
// so it is never written over.
bool is_unreadable_document(std::string_view content);

// The stored form of the editor's Markdown: its block document as JSON text. Blocks of the
// previous content that the user left as they were keep their stored form, whoever wrote them;
// only edited blocks are converted anew, and a page that began with a byte-order mark keeps it.
// `previous_content` is the content the editing began with.
std::string markdown_to_document_json(std::optional<std::string_view> previous_content,
                                      std::string_view markdown);

}  // namespace vesk::content_utils
