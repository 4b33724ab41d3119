/*
 * Turns a project into a JSON object and back under the same five keys, so a key renamed on one
 * side must be renamed on the other.
 */
#include "system/project_info.h"

namespace corvell {

void to_json(Json& out, const ProjectInfo& project) {
  out = Json::object();
  out["path"] = project.path;
  out["name"] = project.name;
  out["kind"] = project.kind;
  // An empty optional still writes its key, with null as the value.
  out["lastActivityAt"] = project.lastActivityAt ? Json(*project.lastActivityAt) : Json(nullptr);
  out["rebuild"] = project.rebuild ? Json(*project.rebuild) : Json(nullptr);
}

Json project_json(const std::optional<ProjectInfo>& project) {
  return project ? Json(*project) : Json(nullptr);
}

namespace json {

std::expected<ProjectInfo, std::string> Codec<ProjectInfo>::decode(const Json& value) {
  if (!value.is_object()) return std::unexpected(type_mismatch("an object", value));
  ProjectInfo project;
  Fields fields(value);
  fields.required("path", project.path);
  fields.required("name", project.name);
  fields.required("kind", project.kind);
  fields.optional("lastActivityAt", project.lastActivityAt);
  fields.optional("rebuild", project.rebuild);
  // The results of the reads above are not checked one by one; an error surfaces here and the
  // partly filled project is dropped.
  if (auto done = fields.finish(); !done) return std::unexpected(done.error());
  return project;
}

}  // namespace json
}  // namespace corvell
