// The file layer in one include: results, files, atomic files, folders, locks.
#pragma once

#include "tovra/fs/AtomicFile.h"
#include "tovra/fs/File.h"
#include "tovra/fs/Folder.h"
#include "tovra/fs/Lock.h"
#include "tovra/fs/Result.h"
