/** A horizontal meter filled to a whole percent. */
export function DiskMeter({ percent, className }: { percent: number; className: string }) {
  return (
    <div className={className} aria-hidden="true">
      <span style={{ width: `${percent}%` }} />
    </div>
  );
}
