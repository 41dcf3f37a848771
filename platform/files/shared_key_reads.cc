#include "platform/files/shared_key_reads.h"

#include <sqlite3.h>

namespace platform::files::indexed {

void SharedKeyReads::begin(bool batchOpen) {
  if (open_ && conn_.changeMark() != mark_) end();
  if (!open_ && allowed_ && !batchOpen) {
    mark_ = conn_.changeMark();  // before the transaction sees the file: a change between moves it
    open_ = sqlite3_exec(conn_.db(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
}

void SharedKeyReads::end() {
  if (!open_) return;
  open_ = false;
  if (!sqlite3_get_autocommit(conn_.db())) sqlite3_exec(conn_.db(), "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace platform::files::indexed
