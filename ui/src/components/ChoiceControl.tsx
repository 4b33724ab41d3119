/** One choice from a fixed list (an order, an age filter) in a toolbar: a labelled drop-down. */
export function ChoiceControl<T extends string | number>({
  label,
  ariaLabel,
  value,
  options,
  onChange,
}: {
  label: string;
  /** The drop-down's own name, where the visible label alone says too little. */
  ariaLabel?: string;
  value: T;
  options: ReadonlyArray<{ id: T; label: string }>;
  onChange(value: T): void;
}) {
  return (
    <label className="sort-control">
      <span>{label}</span>
      <select
        aria-label={ariaLabel}
        value={value}
        onChange={(event) => {
          const chosen = options.find((o) => String(o.id) === event.target.value);
          if (chosen) onChange(chosen.id);
        }}
      >
        {options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}
