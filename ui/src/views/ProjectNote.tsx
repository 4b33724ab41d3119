import type { ProjectInfo } from "../types";

/** What a quarantined item belonged to, and the command that brings it back without restoring it. */
export function ProjectNote({ project }: { project: ProjectInfo }) {
  return (
    <span className="project-note">
      {" · "}项目 {project.name}
      {project.rebuild ? (
        <>
          {" · "}重建：<code title="在项目文件夹中运行这个命令即可重新生成，不必恢复">{project.rebuild}</code>
        </>
      ) : (
        " · 没有可靠的重建命令"
      )}
    </span>
  );
}
