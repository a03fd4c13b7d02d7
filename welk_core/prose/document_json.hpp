#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "welk_core/prose/document.hpp"
#include "welk_core/util/json_reader.hpp"

namespace welk_core::prose {

// The stored JSON text of `document` wrapped as {"document": ...}: two-space indentation, keys in
// declared order, absent fields left out, no final line break. Equal documents give equal bytes;
// invalid UTF-8 in a text is written as U+FFFD.
std::string serialize_document(const DocumentContent& document);
// The same with the members the wrapper holds beyond the model.
std::string serialize_document(const DocumentWrapper& wrapper);

// The same text written block by block, for a page whose blocks are made one at a time.
// `expected_size` is room set aside at once, so that a long text is not grown step by step.
class DocumentJsonWriter {
 public:
  explicit DocumentJsonWriter(std::string_view page_type, std::size_t expected_size = 0);
  // A page of the type of `page` and with the members it and its wrapper hold beyond the model;
  // its blocks are those added, not those of `page`.
  DocumentJsonWriter(const DocumentContent& page, const std::vector<StoredMember>& wrapper_beyond,
                     std::size_t expected_size);
  void add(const Block& block);
  std::string finish() &&;

 private:
  std::string out_;
  bool has_blocks_ = false;
  std::vector<StoredMember> page_beyond_;
  std::vector<StoredMember> wrapper_beyond_;
};

// Reads a stored document. Unknown keys are skipped at every level, whatever their depth unless
// `limit` holds everywhere; every record but an operation may also be given as an array of its
// values, a block type as {"name": null}.
std::expected<DocumentWrapper, util::JsonError> parse_document_wrapper(
    std::string_view text, util::JsonNestingLimit limit = util::JsonNestingLimit::ValuesRead);

// document_to_markdown of what parse_document_wrapper reads, or its error; the blocks are written
// as they are read, so the page is never held whole.
std::expected<std::string, util::JsonError> document_json_to_markdown(
    std::string_view text, util::JsonNestingLimit limit = util::JsonNestingLimit::ValuesRead);

}  // namespace welk_core::prose
