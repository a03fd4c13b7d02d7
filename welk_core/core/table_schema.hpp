#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace welk_core::core {

// A table definition as data, and the statement texts built from it.

enum class SqlType { Text, Integer, RealDecimal };

struct ColumnDef {
  std::string name;
  SqlType type;
  bool not_null = false;
  bool primary_key = false;  // the key of a single-column primary key
  bool unique = false;
};

enum class ForeignKeyAction { NoAction };

struct ForeignKeyDef {
  std::string column;
  std::string ref_table;
  std::string ref_column;
  ForeignKeyAction on_delete = ForeignKeyAction::NoAction;
  ForeignKeyAction on_update = ForeignKeyAction::NoAction;
};

struct TableSchema {
  std::string name;
  std::vector<ColumnDef> columns;          // declaration order
  std::vector<std::string> composite_key;  // a key over two or more columns, named "pk-{table}"
  std::vector<ForeignKeyDef> foreign_keys;
};

// The column's definition: "\"name\" type[ NOT NULL][ PRIMARY KEY][ UNIQUE]".
std::string column_definition(const ColumnDef& column);

// CREATE TABLE IF NOT EXISTS "t" ( columns, CONSTRAINT "pk-t" PRIMARY KEY (...), FOREIGN KEY ... ).
// The engine keeps it in its schema without "IF NOT EXISTS"; tolerating an existing table lets
// two processes create a new file's schema at the same time.
std::string create_table_statement(const TableSchema& table);

// ALTER TABLE "t" ADD COLUMN <column definition>
std::string add_column_statement(std::string_view table, const ColumnDef& column);

// CREATE UNIQUE INDEX IF NOT EXISTS "idx-t-c" ON "t" ("c")
std::string unique_index_statement(std::string_view table, std::string_view column);

}  // namespace welk_core::core
