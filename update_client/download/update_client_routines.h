#pragma once
// The update client's plain routines: folder trees, service state, environment
// variables, temporary file names, file dates, shell folders, and byte sizes,
// speeds and durations as text.

#include "date_time.h"
#include "folders.h"
#include "service_state.h"

#include <QString>

#include <cstdint>

namespace vorq {

// The three Polish forms of one noun: for exactly 1, for the few-form, for the rest.
struct TVorqPolishVariety {
    QString OnePiece;
    QString SomePieces;
    QString LotsOfPieces;
};

extern const TVorqPolishVariety SecondsVariety;
extern const TVorqPolishVariety MinutesVariety;
extern const TVorqPolishVariety HoursVariety;

// Removes the folder and everything in it, passing over what cannot be
// removed. Links are removed, never followed. Raises "Nieprawidłowa ścieżka: "
// plus the path for a path shorter than 4 characters, for "/" and for a path
// of a single component.
void DeleteFolderTree(const QString& folder);

// The service's state code (4 = running); 0 on any failure.
int GetServiceState(const QString& machine, const QString& service);
bool IsServiceRunningOn(const QString& machine, const QString& service);
bool IsServiceRunning(const QString& service);

QString GetEnvVariable(const QString& name);

// A path in the private temporary folder named by the clock ("<number>.tmp"),
// free at the time of the call; the file is not created. Raises when the
// private temporary folder is unsafe or no free name is found.
QString MakeTempFileName();
// The number that the clock gives to temporary names: the low 32 bits of the
// date-time value, negated in 32 bits.
std::int32_t TempNameNumber(TDateTime now);

// The file's last write as local date-time in two-second steps; 0.0 when
// there is no such file.
TDateTime GetFileDateTime(const QString& file);

QString GetShellFolder(int csidl);
// The all-users Documents folder with a trailing "/".
QString GetCommonDocumentsDir();

QString FormatByteSize(int decimals, std::int64_t size);
QString FormatTransferSpeed(std::int64_t bytesPerSecond);
QString FormatPolishQuantity(const TVorqPolishVariety& forms, std::int64_t count);
QString FormatDuration(std::int64_t seconds);

} // namespace vorq
