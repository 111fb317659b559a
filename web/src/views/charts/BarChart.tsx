import { useId } from 'react';

export interface Bar {
  key: string;
  label: string; // short label under the bar
  description: string; // the bar's full meaning, for hover and screen readers
  value: number;
}

// Vertical bars in plain SVG. Every value is also in the table below the
// chart, so nothing needs hovering to be read.
export function BarChart({ bars, title, unit }: { bars: Bar[]; title: string; unit: string }) {
  const id = useId();
  const max = Math.max(1, ...bars.map((bar) => bar.value));
  const width = 100 / Math.max(1, bars.length);
  const labelEvery = Math.max(1, Math.ceil(bars.length / 6));
  return (
    <figure className="bar-chart" aria-labelledby={`${id}-title`}>
      <figcaption id={`${id}-title`} className="chart-title">
        {title}
      </figcaption>
      <div className="bar-chart-plot">
        <span className="chart-axis-max" aria-hidden="true">
          {max}
        </span>
        <svg viewBox="0 0 100 50" preserveAspectRatio="none" role="img" aria-label={`${title}: ${bars.length} bars, highest ${max} ${unit}`}>
          {bars.map((bar, index) => {
            const height = (bar.value / max) * 48;
            return (
              <rect
                key={bar.key}
                className="bar"
                x={index * width + width * 0.1}
                y={50 - height}
                width={width * 0.8}
                height={Math.max(height, bar.value > 0 ? 0.8 : 0)}
                data-value={bar.value}
              >
                <title>{`${bar.description}: ${bar.value} ${unit}`}</title>
              </rect>
            );
          })}
        </svg>
      </div>
      <div className="bar-chart-labels" aria-hidden="true">
        {bars.map((bar, index) => (
          <span key={bar.key} style={{ width: `${width}%` }}>
            {index % labelEvery === 0 ? bar.label : ''}
          </span>
        ))}
      </div>
      <details className="chart-values">
        <summary>Values</summary>
        <table className="table table-compact">
          <thead>
            <tr>
              <th scope="col">Period</th>
              <th scope="col">{unit}</th>
            </tr>
          </thead>
          <tbody>
            {bars.map((bar) => (
              <tr key={bar.key}>
                <td>{bar.description}</td>
                <td className="num">{bar.value}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </details>
    </figure>
  );
}

// Horizontal bars with their labels and values written out beside them.
export function RankedBars({ rows, title }: { rows: { label: string; value: number }[]; title: string }) {
  const max = Math.max(1, ...rows.map((row) => row.value));
  return (
    <figure className="ranked-bars">
      <figcaption className="chart-title">{title}</figcaption>
      <ul>
        {rows.map((row) => (
          <li key={row.label}>
            <span className="ranked-label mono">{row.label}</span>
            <span className="ranked-track" aria-hidden="true">
              <span className="ranked-fill" style={{ width: `${(row.value / max) * 100}%` }} />
            </span>
            <span className="ranked-value num">{row.value}</span>
          </li>
        ))}
      </ul>
    </figure>
  );
}
