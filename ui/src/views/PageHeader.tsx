import type { ReactNode } from "react";

export function PageHeader({ title, description, aside }: { title: string; description: string; aside?: ReactNode }) {
  const text = (
    <div>
      <h1>{title}</h1>
      <p>{description}</p>
    </div>
  );
  if (aside === undefined) return <header className="page-header">{text}</header>;
  return (
    <header className="page-header page-header-row">
      {text}
      {aside}
    </header>
  );
}
