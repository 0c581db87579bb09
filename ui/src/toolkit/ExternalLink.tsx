import { useEffect, type ReactNode } from "react";
import { ExternalLink as ExternalLinkIcon } from "lucide-react";

/** http(s) addresses and paths on this site; "//host" and "/\host" lead off the site and are refused. */
export function isAllowedLinkTarget(href: string): boolean {
  if (/^https?:\/\//i.test(href)) return true;
  return href.startsWith("/") && href[1] !== "/" && href[1] !== "\\";
}

export function ExternalLink({ href, children }: { href: string; children?: ReactNode }) {
  const allowed = isAllowedLinkTarget(href);

  useEffect(() => {
    if (!allowed) console.warn("ExternalLink 拒绝了非 http(s) 链接：", href);
  }, [allowed, href]);

  if (!allowed) return <span className="text-base-content/70">{children}</span>;
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      referrerPolicy="no-referrer"
      className="inline-flex items-center gap-0.5 text-primary hover:underline"
    >
      {children}
      <ExternalLinkIcon aria-hidden="true" className="size-3.5" />
    </a>
  );
}
