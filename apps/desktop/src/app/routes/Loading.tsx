// The start-up screen: a turning ring on the surface colour.
export function Loading() {
  return (
    <div class="vt-loading flex h-full w-full items-center justify-center bg-surface">
      <div class="vt-spinner h-6 w-6 animate-spin rounded-full border-2 border-border-default border-t-accent" />
    </div>
  );
}
