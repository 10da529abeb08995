#pragma once

#include <QtGlobal>

namespace morv {

class Clock;
class DbConnection;
class IdGenerator;

// What every record step needs to add and stamp a row.
struct RowContext {
    DbConnection& connection;
    IdGenerator& ids;
    const Clock& clock;
};

} // namespace morv
