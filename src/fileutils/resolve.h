/*
 * resolve.h: KRT1ResolveRelativePath, "path" or "path|referenceFile": the
 * path resolved against the application folder or the base directory chosen
 * by the reference file (see common/relpath.h), or an error text. [main-thread]
 */
#ifndef QERN_FILEUTILS_RESOLVE_H
#define QERN_FILEUTILS_RESOLVE_H

#include <cstdint>

#include "common/handles.h"

void KRT1ResolveRelativePath(int32_t funcId, FHandle param, FHandle result);

#endif
