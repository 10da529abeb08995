// An ODBC driver of the tests' own: it refuses every connection and writes down what the
// driver manager handed it, so a test sees the connect string exactly as a SQL Server driver
// would receive it. Registered under a SQL Server driver's name in a test-local driver list;
// MORV_RECORDING_DRIVER_LOG names the file it appends to.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Handle {
    SQLSMALLINT type;
    bool failed = false;
};

void record(const std::string& line)
{
    const char* path = std::getenv("MORV_RECORDING_DRIVER_LOG");
    if (!path)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

constexpr const char* refusal = "Verbindung vom Testtreiber aufgezeichnet";

} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* output)
{
    *output = new Handle{type};
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT, SQLHANDLE handle)
{
    delete static_cast<Handle*>(handle);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    if (attribute == SQL_ATTR_LOGIN_TIMEOUT)
        record("login-timeout: " + std::to_string(reinterpret_cast<SQLULEN>(value)));
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength,
                                   SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
{
    const char* text = reinterpret_cast<const char*>(in);
    const std::size_t length = inLength == SQL_NTS ? std::strlen(text) : std::size_t(inLength);
    record("connect: " + std::string(text, length));
    static_cast<Handle*>(connection)->failed = true;
    return SQL_ERROR;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR* state,
                                SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                                SQLSMALLINT* textLength)
{
    if (number != 1 || !handle || !static_cast<Handle*>(handle)->failed)
        return SQL_NO_DATA;
    if (state)
        std::memcpy(state, "08001", 6);
    if (nativeError)
        *nativeError = 0;
    const std::size_t length = std::strlen(refusal);
    if (message && bufferLength > 0) {
        std::strncpy(reinterpret_cast<char*>(message), refusal, std::size_t(bufferLength) - 1);
        message[bufferLength - 1] = '\0';
    }
    if (textLength)
        *textLength = SQLSMALLINT(length);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC)
{
    return SQL_SUCCESS;
}

} // extern "C"
