#include "src/vocabulary.hpp"

namespace vesk_module {
namespace {

constexpr std::string_view type_names[item_type_count] = {
    "Todo",  "Thought", "Note",  "Diary", "Clip",  "Image",       "Link",  "Word",  "Video",
    "Audio", "Prompt",  "Feed",  "Book",  "Paper", "Transaction", "Quote", "Group", "Other"};
constexpr std::string_view type_labels[item_type_count] = {
    "待办", "思考",   "笔记",   "日记", "碎碎念", "图片", "链接", "单词", "视频",
    "声音", "提示词", "Feed流", "书籍", "论文",   "记账", "慧语", "分组", "其他"};
constexpr std::string_view status_texts[item_status_count] = {"Todo", "Doing", "Done",
                                                              "Archived"};

}  // namespace

std::string_view item_type_name(std::uint8_t code) { return type_names[code]; }
std::string_view item_type_label(std::uint8_t code) { return type_labels[code]; }
std::string_view item_status_text(std::uint8_t code) { return status_texts[code]; }

}  // namespace vesk_module
