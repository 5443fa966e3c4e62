// The application logo: a violet gem of five facets; its clip path and gradients carry a per-instance id suffix.
import { createUniqueId } from "solid-js";

export function AppLogo(props: { size?: number }) {
  const suffix = createUniqueId().replaceAll(":", "");
  const id = (name: string) => `${name}-${suffix}`;
  const url = (name: string) => `url(#${id(name)})`;
  const size = () => props.size ?? 64;
  return (
    <svg class="vt-app-logo" width={size()} height={size()} viewBox="0 0 64 64" role="img" aria-label="Vantorel">
      <defs>
        <clipPath id={id("clip")}>
          <path d="M32 4 56 18v28L32 60 8 46V18Z" />
        </clipPath>
        <linearGradient id={id("g1")} x1="8" y1="4" x2="32" y2="32" gradientUnits="userSpaceOnUse">
          <stop offset="0" stop-color="#c4b5fd" />
          <stop offset="1" stop-color="#8b5cf6" />
        </linearGradient>
        <linearGradient id={id("g2")} x1="56" y1="4" x2="32" y2="32" gradientUnits="userSpaceOnUse">
          <stop offset="0" stop-color="#a78bfa" />
          <stop offset="1" stop-color="#6d28d9" />
        </linearGradient>
        <linearGradient id={id("g3")} x1="8" y1="32" x2="32" y2="60" gradientUnits="userSpaceOnUse">
          <stop offset="0" stop-color="#7c3aed" />
          <stop offset="1" stop-color="#4c1d95" />
        </linearGradient>
        <linearGradient id={id("g4")} x1="56" y1="32" x2="32" y2="60" gradientUnits="userSpaceOnUse">
          <stop offset="0" stop-color="#5b21b6" />
          <stop offset="1" stop-color="#2e1065" />
        </linearGradient>
        <radialGradient id={id("g5")} cx="32" cy="28" r="16" gradientUnits="userSpaceOnUse">
          <stop offset="0" stop-color="#f5f3ff" />
          <stop offset="1" stop-color="#a78bfa" />
        </radialGradient>
      </defs>
      <g clip-path={url("clip")}>
        <path d="M8 4h24v28H8Z" fill={url("g1")} />
        <path d="M32 4h24v28H32Z" fill={url("g2")} />
        <path d="M8 32h24v28H8Z" fill={url("g3")} />
        <path d="M32 32h24v28H32Z" fill={url("g4")} />
        <path d="M32 14 44 22v12L32 42 20 34V22Z" fill={url("g5")} />
      </g>
    </svg>
  );
}

/** A circle of the given diameter with the logo in its centre. */
export function LogoBadge(props: { size: number; logoSize: number }) {
  return (
    <div
      class="vt-logo-badge flex items-center justify-center rounded-full border border-border-subtle bg-surface-elevated"
      style={{ width: `${props.size}px`, height: `${props.size}px` }}
    >
      <AppLogo size={props.logoSize} />
    </div>
  );
}
