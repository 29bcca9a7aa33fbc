/*
 * Exports one whole recording as Matroska by handing export_clip a single path, a default
 * clip_range and the durable flag.
 */
#include "export/mkv_export.h"

namespace zeb::exporting {

mkv_export_result export_mkv(const std::string& record_path, const std::string& mkv_path,
                             bool durable) {
    clip_options options;
    options.format = clip_format::matroska;
    options.durable = durable;
    return export_clip({record_path}, clip_range{}, mkv_path, options);
}

}  // namespace zeb::exporting
