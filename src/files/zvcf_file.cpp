#include "zvcf_file.h"

void save_zvcf(const QString&, const nlohmann::ordered_json&) {}
nlohmann::ordered_json load_zvcf(const QString&) { return {}; }
